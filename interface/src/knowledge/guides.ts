// Editorial guides of one quest from the account service.

import { api, type ApiClient } from '../shell/apiClient';

export interface Guide {
  id: string;
  title: string;
  summary: string;
  author: string;
  updated_at: string;
}

function guidesOf(answer: unknown): Guide[] {
  const list = Array.isArray(answer) ? answer : (answer as { guides?: unknown } | null)?.guides;
  return Array.isArray(list) ? (list.filter((guide) => typeof guide === 'object' && guide !== null) as Guide[]) : [];
}

export async function loadGuides(questId: string, language: string, signal?: AbortSignal, client: ApiClient = api): Promise<Guide[]> {
  const query = new URLSearchParams({ task_id: questId, lang: language });
  return guidesOf(await client.request<unknown>(`/v1/guides?${query}`, { signal }));
}
